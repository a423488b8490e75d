#pragma once

#include "platform/AtomicFileWriter.h"

// Outcome of one file write of the equalizer's stores.
using EQSaveResult = Platform::AtomicFileWriter::Result;
