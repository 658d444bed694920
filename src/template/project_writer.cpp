#include "template/project_writer.h"

namespace kavri {

Status write_project(const ProjectSettings&, const AssetStore&) {
    return Error("writing the project is not available yet");
}

}  // namespace kavri
