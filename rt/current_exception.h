#pragma once
// The exception being handled by this thread's innermost catch, read without
// rethrowing it (a rethrow would look like a new raise to anyone watching).
#include <string>
#include <typeinfo>

class Exception;

// Type and object of the exception currently being handled; null when none.
const std::type_info* CurrentExceptionType();
void* CurrentExceptionObject();
// The current exception when it is an Exception, else null.
const Exception* CurrentException();
// Its message: an Exception's or std::exception's text, else empty.
std::string CurrentExceptionMessage();
