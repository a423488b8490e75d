#pragma once

#include <string>
#include <vector>

namespace Platform {

// Creates root/components[0]/components[1]/... one folder at a time, each
// missing one with mode 0700, and accepts the chain only when every folder
// is a real folder (no symlink) owned by the current user and writable by
// nobody else. The root itself must exist and is not checked (a shared
// temporary folder, for instance).
bool makePrivateDirectories(const std::string &root, const std::vector<std::string> &components,
                            std::string *error);

} // namespace Platform
