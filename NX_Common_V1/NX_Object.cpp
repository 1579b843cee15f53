/*
 * Tests an object's kind by exact class name and keeps its atomic reference count, deleting the
 * object when the last reference goes.
 */
#include "NX_Common_V1/NX_Object.h"

#include <cstring>

bool NX_ClassNameIs(const char* name, const char* className) {
  return name != nullptr && std::strcmp(name, className) == 0;
}

bool NX_Object::IsA(const char* name) const { return NX_ClassNameIs(name, ClassName()); }

void NX_Object::Release() {
  if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

bool NX_Object::TryAddRef() {
  int32_t count = m_refCount.load(std::memory_order_relaxed);
  while (count > 0) {
    // A failed exchange reloads count, so 0 ends the loop.
    if (m_refCount.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel)) return true;
  }
  return false;
}
