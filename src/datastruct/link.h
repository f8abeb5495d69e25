// A link: the value of a Link field and the element of a Links field.
//
// It names its target object by TId and carries the number of the field that
// holds it and two flags: a parent link makes its target a child of the
// object that holds it (removing the link removes the child); an any-link
// stands for any object rather than one.
#pragma once

#include "datastruct/id.h"

#include <cstdint>
#include <vector>

class TProjectFileWriter;

class TLink
{
public:
    // No target, field -1, no flags.
    TLink() = default;
    // No target, field -1; the any flag as given.
    explicit TLink(bool any) : m_flags(any ? kAny : 0) {}
    TLink(const TId& target, int field, bool parent)
        : m_target(target), m_field(field), m_flags(parent ? kParent : 0)
    {
    }

    // Two any-links are equal whatever else they hold; an any-link never
    // equals a link that is not one; otherwise target, field and parent flag
    // decide.
    bool operator==(const TLink& other) const;
    bool operator!=(const TLink& other) const { return !(*this == other); }

    bool IsAnyLink() const { return (m_flags & kAny) != 0; }
    bool IsParentLink() const { return (m_flags & kParent) != 0; }
    void Clear();
    const TId& GetId() const { return m_target; }
    int GetField() const { return m_field; }

    // Sets every member at once (the readers).
    void Serialize(int objectNumber, int tableNumber, int field, bool parent, bool any);
    // Writes the link as an empty element named `field`.
    void Serialize(TProjectFileWriter& writer, int field) const;
    // Writes the list as an element named `field` holding one "Link" element
    // per link. Always true.
    static bool Serialize(TProjectFileWriter& writer, int field, const std::vector<TLink>& list);

private:
    static constexpr uint8_t kParent = 0x01;
    static constexpr uint8_t kAny = 0x02;

    TId m_target;
    int m_field = -1;
    uint8_t m_flags = 0;
};
