#pragma once

#include "common/ByteDirection.h"
#include "common/Error.h"
#include "common/XmlReader.h"

#include <cstddef>

namespace qs::defoffsetfile {

// What one pass over DefOffset.xml hands its reader: the rows of the first
// slave nodes, by position among the elements (comments, processing
// instructions and text between them passed over), so that the offset map
// and the image agree on which node belongs to which slave and which row to
// which byte. A slave node's bytes of a direction are the rows of its first
// child element of that direction's name.
class RowVisitor {
public:
    // The attributes of a row its readers take, found once for all of them:
    // the reader's own, or nullptr where the row has none; valid during the
    // call.
    struct Row {
        const xml::XmlAttribute* offset = nullptr;
        const xml::XmlAttribute* mnemonic = nullptr;
    };

    virtual ~RowVisitor() = default;

    // Row `byte` (from 0) of slave node `slave` (from 0) in `direction`.
    virtual void row(std::size_t slave, ByteDirection direction, std::size_t byte, const Row& row) = 0;

    // Rows `byte` to `byte + count - 1`, each a copy of the row before them,
    // byte for byte (XmlReader::skipCopies): row() on each, unless a visitor
    // knows that such rows change nothing.
    virtual void rowCopies(
        std::size_t slave, ByteDirection direction, std::size_t byte, std::size_t count, const Row& row)
    {
        for (std::size_t i = 0; i < count; ++i)
            this->row(slave, direction, byte + i, row);
    }

    // The end of slave node `slave`, and whether it had each direction's element.
    virtual void slaveEnd(std::size_t slave, const PerDirection<bool>& found) = 0;
};

// Reads the whole document through `reader`, visiting its first `slaveLimit`
// slave nodes, and checks the rest. The fault text when the document is not
// well-formed: what the visitor was handed is then void.
ErrorText walkRows(xml::XmlReader& reader, std::size_t slaveLimit, RowVisitor& visitor);

} // namespace qs::defoffsetfile
