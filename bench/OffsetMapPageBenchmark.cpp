// The Define Offset dialog's Map page and bulk placement. Goals: the map
// painted after an edit on the largest project (64 slaves x 1,000 bytes each
// way, every input byte placed, so each input position is shared 128 times)
// under 16 ms per frame; "Place in free positions" from the slave grid over
// 64 slaves x 255 bytes each way under 50 ms. Runs in the offsets benchmark
// program, on Qt's offscreen platform.
#include "offsets/gui/OffsetMapDialog.h"
#include "offsets/gui/OffsetMapView.h"
#include "workspace/Workspace.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QTabWidget>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The projects, written once into a folder removed at exit.
class Projects {
public:
    Projects()
    {
        std::string pattern = (fs::temp_directory_path() / "qs-bench-map-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            m_root = pattern;
        write(largest(), 64, 1000, true);
        write(bulk(), 64, 255, false);
    }
    ~Projects()
    {
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }
    std::string largest() const { return m_root + "/largest"; }
    std::string bulk() const { return m_root + "/bulk"; }

private:
    static void write(const std::string& folder, int slaves, int bytes, bool placed)
    {
        fs::create_directories(folder);
        std::ofstream(folder + "/pargen.xml")
            << "<Par_Gen><Eth_NumByte_IN>500</Eth_NumByte_IN><Eth_NumByte_OUT>500</Eth_NumByte_OUT></Par_Gen>";
        std::string list = "<DNET_Net>";
        std::string map = "<Define_Offset>";
        for (int s = 0; s < slaves; ++s) {
            list += "<row ID=\"" + std::to_string(s) + "\" NB_IN=\"" + std::to_string(bytes) + "\" NB_OUT=\""
                + std::to_string(bytes) + "\" Mnemonic=\"Slave " + std::to_string(s) + "\"/>";
            map += "<Nodo_DNET><ByteIN>";
            for (int b = 0; b < bytes; ++b) {
                const std::string offset = placed ? std::to_string((s * bytes + b) % 500) : "None";
                map += "<row Offset=\"" + offset + "\" Mnemonic=\"i" + std::to_string(b) + "\"/>";
            }
            map += "</ByteIN><ByteOUT>";
            for (int b = 0; b < bytes; ++b) {
                const bool out = placed && b < 7;
                const std::string offset = out ? std::to_string(s * 7 + b) : "None";
                map += "<row Offset=\"" + offset + "\" Mnemonic=\"o" + std::to_string(b) + "\"/>";
            }
            map += "</ByteOUT></Nodo_DNET>";
        }
        std::ofstream(folder + "/DNET_Net.xml") << list << "</DNET_Net>";
        std::ofstream(folder + "/DefOffset.xml") << map << "</Define_Offset>";
    }

    std::string m_root;
};

const Projects& projects()
{
    static const Projects instance;
    return instance;
}

qs::Workspace workspaceFor(const std::string& folder)
{
    qs::Workspace workspace;
    workspace.ProjectFolder = folder;
    workspace.updateProjectFiles();
    return workspace;
}

// One edit in the Byte OUT grid (a byte moved onto a free position and back),
// the map following it, and a full paint of all 2 x 500 cells.
void BM_PaintMapAfterEdit(benchmark::State& state)
{
    const qs::Workspace workspace = workspaceFor(projects().largest());
    qs::OffsetMapDialog dialog(workspace);
    dialog.ensureForm(); // the Map page is chosen before the first showing
    auto* pages = dialog.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
    pages->setCurrentWidget(dialog.findChild<QWidget*>(QStringLiteral("TabSheet3")));
    dialog.show();
    QApplication::processEvents();
    auto* map = dialog.findChild<qs::OffsetMapView*>(QStringLiteral("MapView"));
    QAbstractItemModel* outputs = dialog.findChild<QTableView*>(QStringLiteral("ACG_ByteOUT"))->model();
    QImage frame(map->size(), QImage::Format_ARGB32_Premultiplied);
    const QModelIndex cell = outputs->index(10, 1);
    bool placed = false;
    for (auto _ : state) {
        placed = !placed;
        outputs->setData(cell, placed ? QStringLiteral("499") : QStringLiteral("None"));
        QApplication::processEvents();
        map->render(&frame);
    }
    const int cells = map->shownPositions(qs::ByteDirection::Input) + map->shownPositions(qs::ByteDirection::Output);
    if (cells != 1000)
        state.SkipWithError("not all 2 x 500 cells drawn");
    state.counters["cells"] = cells;
    dialog.reject();
    QApplication::processEvents();
}
BENCHMARK(BM_PaintMapAfterEdit)->Unit(benchmark::kMillisecond);

// "Place in free positions" from the slave grid: every byte of every slave,
// the grids and the map brought up to date; the project reloaded between runs.
void BM_PlaceAllFromTheSlaveGrid(benchmark::State& state)
{
    const qs::Workspace workspace = workspaceFor(projects().bulk());
    qs::OffsetMapDialog dialog(workspace);
    dialog.ensureForm();
    auto* slaves = dialog.findChild<QTableView*>(QStringLiteral("ACG_DN_Slaves"));
    auto* placeAll = slaves->findChild<QAction*>(QStringLiteral("PlaceAllInFreePositions"));
    QAbstractItemModel* outputs = dialog.findChild<QTableView*>(QStringLiteral("ACG_ByteOUT"))->model();
    for (auto _ : state) {
        state.PauseTiming();
        dialog.reject();
        dialog.show();
        QApplication::processEvents();
        state.ResumeTiming();
        placeAll->trigger();
        QApplication::processEvents();
    }
    if (outputs->index(254, 1).data().toString() != QStringLiteral("254"))
        state.SkipWithError("the first slave's bytes were not placed");
    dialog.reject();
    QApplication::processEvents();
}
BENCHMARK(BM_PlaceAllFromTheSlaveGrid)->Unit(benchmark::kMillisecond);

} // namespace
