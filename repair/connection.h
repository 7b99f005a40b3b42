#pragma once
// The one connection of the run: the datastore "Default" on the data source
// "qox", declared and connected once at start-up and held to the end. The
// login comes from the settings db.user and db.password; neither is shown,
// logged or written.

#include <string_view>

#include "platform/runtime/run_context.h"

namespace quelvo {

// Declares and connects the datastore unless the run is connected already.
void connectOnce(RunContext& ctx);
// Initialises the statement layer and describes the connection "Default".
void declareDatastore(RunContext& ctx);
// Connects "Default" into dbs.hconn_default, sets the lock mode and opens it.
void connectDatastore(RunContext& ctx);
// For the runtime's datastore object (never made by this program).
void presetDatastore(RunContext& ctx);
void initDatastoreSession(RunContext& ctx, std::string_view name);

}  // namespace quelvo
