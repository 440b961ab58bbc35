// Base interface of every persisted record. A record owns its children and its
// private copies of the records it refers to; it never owns its DB.
#pragma once

namespace Vermalia {

class DB;

class DBElement
{
public:
    virtual ~DBElement() = default;
    // Row id of the record's storage; 0 while no row exists.
    virtual int id() const = 0;
    // Writes the record with what it refers to and owns; the row id, > 0 on success.
    virtual int submit(DB* db) = 0;
    // Deletes the record's row and the rows of everything it owns.
    virtual bool erase() = 0;
};

} // namespace Vermalia
