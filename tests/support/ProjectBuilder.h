#pragma once

#include "dnet/SlaveList.h"
#include "offsets/OffsetMap.h"
#include "settings/CommSettings.h"
#include "workspace/Workspace.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qs::test {

using Texts = std::vector<std::string>;

// Offset and mnemonic lists from texts and back, so that tests state them
// as the dialog shows them.
inline OffsetList offsetList(const Texts& texts)
{
    OffsetList list(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
        list.setText(i, texts[i]);
    return list;
}

inline SparseTexts sparseTexts(const Texts& texts)
{
    SparseTexts list(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
        list.set(i, texts[i]);
    return list;
}

inline Texts texts(const OffsetList& list)
{
    Texts result;
    for (std::size_t i = 0; i < list.size(); ++i)
        result.push_back(list.text(i));
    return result;
}

inline Texts texts(const SparseTexts& list)
{
    Texts result;
    for (std::size_t i = 0; i < list.size(); ++i)
        result.emplace_back(list[i]);
    return result;
}

// One slave of an offset map built in code: the offsets of its input and
// output bytes give its byte counts; the mnemonics are empty unless given.
inline SlaveOffsets slaveOffsets(int id, Texts in, Texts out, Texts mnemonicsIn = {}, Texts mnemonicsOut = {})
{
    SlaveOffsets record;
    record.ID = static_cast<std::uint8_t>(id);
    record.NumByteIN = static_cast<std::uint16_t>(in.size());
    record.NumByteOUT = static_cast<std::uint16_t>(out.size());
    mnemonicsIn.resize(in.size());
    mnemonicsOut.resize(out.size());
    record.OffsetIN = offsetList(in);
    record.OffsetOUT = offsetList(out);
    record.MnemonicIN = sparseTexts(mnemonicsIn);
    record.MnemonicOUT = sparseTexts(mnemonicsOut);
    return record;
}

// A slave whose `count` bytes of each direction are "None".
inline SlaveOffsets unplacedSlave(int id, std::size_t inputCount, std::size_t outputCount)
{
    return slaveOffsets(id, Texts(inputCount, kOffsetNone), Texts(outputCount, kOffsetNone));
}

// The offsets "first", "first + 1", ... for `count` bytes.
inline Texts consecutivePositions(int first, int count)
{
    Texts texts;
    for (int i = 0; i < count; ++i)
        texts.push_back(std::to_string(first + i));
    return texts;
}

// The slave list that goes with a map: one row per record, its ID and counts,
// the slave mnemonics given in order (the rest empty).
inline SlaveList slaveListOf(const OffsetMap& map, const Texts& slaveMnemonics = {})
{
    SlaveList list;
    for (std::size_t i = 0; i < map.size() && i < list.size(); ++i) {
        list[i].ID = std::to_string(map[i].ID);
        list[i].NB_IN = std::to_string(map[i].NumByteIN);
        list[i].NB_OUT = std::to_string(map[i].NumByteOUT);
        list[i].Mnemonic = i < slaveMnemonics.size() ? slaveMnemonics[i] : std::string();
    }
    return list;
}

// A scratch workspace with a project created in it the way New project
// creates one, and the project's files written by their own writers:
//
//     ProjectBuilder project;
//     project.withSlaves({ slaveOffsets(7, { "0", "None" }, { "3" }) }).withSettings(settings);
//     compose(project.folder());
class ProjectBuilder {
public:
    explicit ProjectBuilder(const std::string& name = "Plant1")
    {
        m_workspace.initialize(m_dir.path());
        const NewProjectOutcome outcome = m_workspace.createProject(m_workspace.ProjectsFolder, name);
        EXPECT_TRUE(outcome.mayClose) << "the scratch project " << name << " could not be created";
    }
    ProjectBuilder(const ProjectBuilder&) = delete;
    ProjectBuilder& operator=(const ProjectBuilder&) = delete;

    const std::string& folder() const { return m_workspace.ProjectFolder; }
    Workspace& workspace() { return m_workspace; }
    std::string workspaceFolder() const { return m_dir.path(); }

    // DNET_Net.xml and DefOffset.xml for `map`, with the slave mnemonics given.
    ProjectBuilder& withSlaves(const OffsetMap& map, const Texts& slaveMnemonics = {})
    {
        expectSaved(saveSlaveList(m_workspace.DNetFile, slaveListOf(map, slaveMnemonics)));
        expectSaved(saveOffsets(m_workspace.DefOffsetFile, map));
        return *this;
    }

    // pargen.xml.
    ProjectBuilder& withSettings(const CommSettings& settings)
    {
        expectSaved(saveCommSettings(m_workspace.ParGenFile, settings));
        return *this;
    }

private:
    static void expectSaved(const ErrorText& error) { EXPECT_FALSE(error) << *error; }

    TempDir m_dir;
    Workspace m_workspace;
};

} // namespace qs::test
