// The composer and the Set Communication dialog read pargen.xml one way: what
// the user sees in the dialog is what goes into the image. (Where their
// fallbacks differ by design, as for the array sizes, 20 in the dialog and
// 500 in the image, the elements compared here share one.)
#include "ImageTestSupport.h"

#include "common/WholeNumber.h"
#include "image/ImageComposer.h"
#include "settings/CommSettings.h"

#include <memory>

using namespace qs;
using namespace qs::test;

namespace {

TEST(ParGenReading, ComposerAndDialogReadEveryElementTheSameWay)
{
    const char* const contents[] = {
        "9",
        "9<!--c-->1", // mixed content: the default in both
        "<![CDATA[7]]>",
        "9<x/>",
        "<?pi?>3",
        "",
        " 8",
        "0x0A",
        "&#52;",
    };
    for (const char* content : contents) {
        SCOPED_TRACE(content);
        TempDir project;
        writeFile(project / "pargen.xml",
            std::string("<Par_Gen><Eth_IP4>") + content + "</Eth_IP4><Eth_EN_GAT>" + content
                + "</Eth_EN_GAT><DNET_DEV_ID>" + content + "</DNET_DEV_ID></Par_Gen>");
        const CommSettingsLoad load = loadCommSettings(project / "pargen.xml");
        ASSERT_FALSE(load.error) << *load.error;
        auto composer = std::make_unique<ImageComposer>();
        ASSERT_FALSE(composer->composeImage(project.path()));
        const ImageSettings& image = composer->settings();
        EXPECT_EQ(image.IpAddress[3], static_cast<std::uint8_t>(wholeNumberOr(load.settings.Eth_IP4, 5)));
        EXPECT_EQ(image.DeviceId, static_cast<std::uint8_t>(wholeNumberOr(load.settings.DNET_DEV_ID, 0)));
        EXPECT_EQ(image.DefaultGateway[0] != 255, load.settings.Eth_EN_GAT);
    }
}

} // namespace
