// 32-bit handles for objects and handler entries that binding texts name ("kxmet"): the texts
// keep their fixed width on 64-bit machines, and a handle of a destroyed component reads as null
// instead of a dangling address.
#pragma once

#include <cstdint>

enum class THandleKind : uint8_t { Object, Method };

// The handle of p (the same one while p is registered), or 0 for null.
uint32_t HandleOf(const void* p, THandleKind kind);
// What `handle` names when it names something of `kind`, else null.
const void* HandleTarget(uint32_t handle, THandleKind kind);
// Forgets p; its handle then reads as null. Components call this as they are destroyed.
void ReleaseHandle(const void* p);
