#pragma once

namespace HIDTypes {

// Registers the records that cross threads under their qualified names;
// safe to call more than once.
void registerHidMetaTypes();

} // namespace HIDTypes
