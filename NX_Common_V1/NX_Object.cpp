#include "NX_Common_V1/NX_Object.h"

#include <cstring>

bool NX_ClassNameIs(const char* name, const char* className) {
  return name != nullptr && std::strcmp(name, className) == 0;
}

bool NX_Object::IsA(const char* name) const { return NX_ClassNameIs(name, ClassName()); }

void NX_Object::Release() {
  if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}
