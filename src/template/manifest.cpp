#include "template/manifest.h"

namespace kavri {

Result<Manifest> parse_manifest(std::string_view) { return Error("manifests are not available yet"); }

}  // namespace kavri
