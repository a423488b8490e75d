#pragma once

#include "ota/engine/FirmwareImage.h"

#include <string>
#include <vector>

namespace OtaModule {

// Package files (".ufw") in the firmware folder: a name holding "dongle" is
// the receiver's, any other the headset's.
bool isUfwFile(const std::string &path);
std::vector<std::uint8_t> readFileBytes(const std::string &path);
// The newest readable, non-empty package of the wanted kind.
bool findFirmwareFile(const std::string &directory, bool wantDongle, FirmwareImage &out, std::string &outPath);

} // namespace OtaModule
