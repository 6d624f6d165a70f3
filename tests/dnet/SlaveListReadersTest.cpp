// Every reader of DNET_Net.xml (the DeviceNet Network dialog's, the offset
// map's and the image's) sees the same rows in the same order, also when the
// file holds what no writer of ours produces between the rows.
#include "FolderTest.h"
#include "ProjectXml.h"

#include "dnet/SlaveList.h"
#include "image/ImageComposer.h"
#include "offsets/OffsetMap.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qs {
namespace {

class SlaveListReaders : public test::FolderTest { };

TEST_F(SlaveListReaders, AgreeOnRowsWhateverStandsBetweenThem)
{
    struct Case {
        const char* name;
        std::string between; // placed between the second and the third row
        std::size_t rowsRead;
    };
    const Case cases[] = {
        { "nothing", "", 3 },
        { "whitespace", "\n  \t", 3 },
        { "comment", "<!-- spare -->", 2 },
        { "processing instruction", "<?row x?>", 2 },
        { "text", "junk", 2 },
        { "CDATA", "<![CDATA[x]]>", 2 },
        { "empty CDATA", "<![CDATA[]]>", 2 },
        { "character reference", "&#65;", 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("DNET_Net.xml",
            test::SlaveListXml({ { "7", "2", "1", "m" }, { "3", "1", "0", "m" } })
                .raw(c.between)
                .row({ "9", "0", "4", "m" })
                .text());

        const SlaveListLoad dialog = loadSlaveList(path("DNET_Net.xml"));
        const SlavesLoad offsets = loadSlaves(folder());
        auto composer = std::make_unique<ImageComposer>();
        const ErrorText imageError = composer->composeImage(folder());

        const bool complete = c.rowsRead == 3;
        EXPECT_EQ(dialog.error.has_value(), !complete);
        EXPECT_EQ(offsets.error.has_value(), !complete);
        EXPECT_EQ(imageError.has_value(), !complete);
        if (!complete) {
            EXPECT_EQ(*dialog.error, kMsgNotAnElement);
            EXPECT_NE(offsets.error->find("Row 3 of"), std::string::npos) << *offsets.error;
            EXPECT_NE(imageError->find("Row 3 of"), std::string::npos) << *imageError;
        }

        const char* ids[] = { "7", "3", "9" };
        ASSERT_EQ(offsets.map.size(), c.rowsRead);
        for (std::size_t i = 0; i < 3; ++i) {
            const bool read = i < c.rowsRead;
            EXPECT_EQ(dialog.rows[i].ID, read ? ids[i] : "") << i;
            if (read) {
                EXPECT_EQ(offsets.rows[i].ID, ids[i]);
                EXPECT_EQ(std::to_string(offsets.map[i].ID), ids[i]);
            }
            // What the image had taken in before the composition stopped.
            EXPECT_EQ(std::to_string(composer->slaveTable()[i].NodeId), read ? ids[i] : "0") << i;
        }
    }
}

} // namespace
} // namespace qs
