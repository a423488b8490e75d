/*
 * Walks down from the root, making and checking one folder before it goes into the next. It stops
 * at the first failure, and folders made until then stay.
 */
#include "platform/PrivateDirectory.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

bool fail(std::string *error, const std::string &text)
{
    if (error)
        *error = text;
    return false;
}

bool checkPrivate(const std::string &path, std::string *error)
{
    // lstat() looks at a link itself, where stat() would report the folder it points to.
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0)
        return fail(error, path + ": " + std::strerror(errno));
    if (S_ISLNK(st.st_mode))
        return fail(error, path + " is a symbolic link");
    if (!S_ISDIR(st.st_mode))
        return fail(error, path + " is not a folder");
    if (st.st_uid != ::geteuid())
        return fail(error, path + " belongs to another user");
    // Only write access counts: mode 0755 passes, 0775 is refused.
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return fail(error, path + " is writable by other users");
    return true;
}

} // namespace

bool makePrivateDirectories(const std::string &root, const std::vector<std::string> &components,
                            std::string *error)
{
    struct stat st{};
    if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return fail(error, root + " does not exist");
    std::string path = root;
    for (const std::string &c : components) {
        // A name with a slash, or "..", could lead out of the chain or skip the check of a folder
        // in between.
        if (c.empty() || c == "." || c == ".." || c.find('/') != std::string::npos)
            return fail(error, "invalid folder name");
        if (path.empty() || path.back() != '/')
            path += '/';
        path += c;
        // An existing entry is no error yet; checkPrivate() decides whether it is acceptable.
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            return fail(error, path + ": " + std::strerror(errno));
        if (!checkPrivate(path, error))
            return false;
    }
    return true;
}

} // namespace Platform
