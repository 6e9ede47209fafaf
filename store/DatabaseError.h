// The one kind of failure the database engine, the SQL subset and provisioning raise.
#pragma once

#include <stdexcept>

namespace store {

struct DatabaseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace store
