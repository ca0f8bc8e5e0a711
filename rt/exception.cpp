/*
 * Both lookups use the dynamic type, so a subclass reports its own name; Abort raises the silent
 * EAbort.
 */
#include "rt/exception.h"

#include <typeinfo>

#include "rt/class_name.h"

std::string_view Exception::ClassName() const { return ClassNameOf(typeid(*this)); }

bool Exception::InheritsFrom(std::string_view className) const { return InheritsFromName(typeid(*this), className); }

void Abort() { throw EAbort("Operation aborted"); }
