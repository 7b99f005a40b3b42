#include "einvoice/xcrypto5/provider.h"

#include <algorithm>

#include "core/value.h"
#include "einvoice/xcrypto5/outsidews.h"
#include "kernel/text/xmltext.h"
#include "platform/base/text.h"

namespace quelvo {

namespace {

constexpr const char* kInvokePath = "/ucfe/inbox/webservice/ICfeService/Invoke";
constexpr const char* kServicePath = "/Inbox/CfeService.svc?singleWsdl";

}  // namespace

std::string ucfeServer(const RunContext& ctx) {
  const std::string folder = text::lower(ctx.paths().workdir().string());
  // An empty fragment is in no path: it must not pick the first server by itself.
  const std::string fragment = ctx.config().get("ucfe.folder", "");
  const bool first = !fragment.empty() && folder.find(fragment) != std::string::npos;
  return ctx.config().get(first ? "ucfe.server1" : "ucfe.server2", "");
}

double xEnvioUCFE(RunContext& ctx, const std::string& envelope) {
  std::string answer = "-1";
  if (auto ws = makeOutsideWs(ctx, "")) {
    ws->wsurl = "http://" + ucfeServer(ctx) + kServicePath;
    const std::string action = ctx.config().get("ucfe.domain", "") + kInvokePath;
    const std::string response = ws->callws(action, ctx.config().get("ucfe.rut", ""), envelope);
    if (!response.empty() && response.find("CodRta") != std::string::npos) {
      answer = getValue(gettoken(response, "CodRta", 1));
    }
  }
  ctx.settings.point = '.';
  ctx.settings.decimals = 4;
  std::replace(answer.begin(), answer.end(), ',', '.');
  // A code that is absent, empty or not a number is no answer: read as a
  // number it would pass for 0, the provider's acceptance.
  if (!beginsWithNumber(answer)) return -1;
  return leadingNumber(answer, ctx.settings);
}

}  // namespace quelvo
