#pragma once
// Root of the runtime's component classes.
#include <string_view>

class TObject {
public:
    virtual ~TObject() = default;
    std::string_view ClassName() const;
};
