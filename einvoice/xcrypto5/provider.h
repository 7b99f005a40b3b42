#pragma once
// Submission of a ready SOAP envelope to the outside e-invoice provider.
// Settings: ucfe.domain (the provider's web domain, head of the SOAPAction),
// ucfe.server1 and ucfe.server2 (the two servers), ucfe.folder (the
// folder-name fragment that chooses the first server) and ucfe.rut (the
// company's tax number, 12 digits).

#include <string>

#include "platform/runtime/run_context.h"

namespace quelvo {

// The provider's answer code; -1 when the component cannot be made (after
// the message line), the provider cannot be reached, or its answer holds no
// code. Leaves the run with "." as decimal point and 4 decimals shown.
double xEnvioUCFE(RunContext& ctx, const std::string& envelope);

// The provider's server for the run's working folder: the first when the
// folder's path in lower case holds the fragment, else the second.
std::string ucfeServer(const RunContext& ctx);

}  // namespace quelvo
