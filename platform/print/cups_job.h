#pragma once
// One raw job to a named CUPS queue, shared by the current-printer and the
// by-name clients. Internal to platform/print.

#include <string>
#include <string_view>

namespace quelvo::print::detail {

// Sends the bytes unfiltered to the queue `name`. True when the server took
// the whole job; otherwise false with *error set (when error is not null) and
// any half-sent job cancelled.
bool sendRawJob(const std::string& name, std::string_view bytes, const std::string& title, std::string* error);

}  // namespace quelvo::print::detail
