/*
 * ClassName comes from the dynamic type, so each subclass reports its own name.
 */
#include "rt/object.h"

#include <typeinfo>

#include "rt/class_name.h"

std::string_view TObject::ClassName() const { return ClassNameOf(typeid(*this)); }
