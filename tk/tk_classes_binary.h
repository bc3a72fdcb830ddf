// The binary "TPF0" component stream format: decoding into a document tree and encoding one.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tk/tk_classes_values.h"

// The four signature bytes every component stream starts with.
inline constexpr uint8_t kStreamSignature[4] = {'T', 'P', 'F', '0'};

// Decodes a whole stream (signature and root object record). Every length and tag is checked
// against the data; a malformed stream raises EReadError with the offset of the fault. Bytes after
// the root record are ignored, as resources may be padded.
TStreamObject DecodeComponentStream(std::span<const uint8_t> data);
// Decodes one object record (no signature) starting at `offset`; on return `offset` is just past
// it. Offsets in errors and in the tree are relative to the start of `data`.
TStreamObject DecodeObjectRecord(std::span<const uint8_t> data, size_t& offset);

// Encodes the signature and the root record. Raises EWriteError when a name or short string is
// longer than its length byte allows or a tag cannot hold its value.
std::vector<uint8_t> EncodeComponentStream(const TStreamObject& root);
// Appends one tagged value to `out`.
void EncodeValue(const TStreamValue& value, std::vector<uint8_t>& out);
