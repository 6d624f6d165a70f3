// qs20418-image's command line: the input cut at NULs is the argument
// vector, run in a scratch folder (the current folder for the run) that holds a project
// "p", an image "image.bin", an EDS file "x.eds" and an empty folder "e",
// made afresh for each input. So that nothing is written outside it, an
// input is passed over when an argument begins with "/", holds "..", or is
// an option holding a "/" ("-o/x", "--output=/x"). Nothing crashes and no
// exception escapes; the status is 0, 1 or 2; a failure or usage error is
// told on standard error in the tool's name (diff's 1 is "they differ"),
// a success says nothing there; and arguments of UTF-8 give UTF-8 output.
#include "FuzzSupport.h"

#include "cli/ImageTool.h"

#include <sstream>
#include <unistd.h>

namespace {

constexpr const char* kParGen = "<Par_Gen><Eth_IP1>192</Eth_IP1><Eth_IP2>168</Eth_IP2><Eth_IP3>0</Eth_IP3>"
                                "<Eth_IP4>5</Eth_IP4><Eth_NumByte_IN>20</Eth_NumByte_IN>"
                                "<Eth_NumByte_OUT>30</Eth_NumByte_OUT><DNET_DEV_ID>33</DNET_DEV_ID>"
                                "<DNET_BAUD>2</DNET_BAUD></Par_Gen>";
constexpr const char* kSlaves = "<DNET_Net><row ID=\"7\" NB_IN=\"2\" NB_OUT=\"1\" Mnemonic=\"Valve\"/></DNET_Net>";
constexpr const char* kOffsets = "<Define_Offset><Nodo_DNET><ByteIN><row Offset=\"0\" Mnemonic=\"a\"/>"
                                 "<row Offset=\"None\" Mnemonic=\"\"/></ByteIN><ByteOUT><row Offset=\"3\" "
                                 "Mnemonic=\"\"/></ByteOUT></Nodo_DNET></Define_Offset>";
constexpr const char* kEds = "[Device]\nVendCode = 90;\nProdCode = 5;\nMajRev = 1;\nMinRev = 0;\n"
                             "ProdName = \"Lamp\";\n\n[IO_Info]\nDefault = 0x0001;\nPollInfo = 0x0001, 1, 1;\n"
                             "Input1 = 1, 0, 0x0001, \"In\", 0, \"\", \"\";\n";

const std::string& image()
{
    static const std::string bytes = [] {
        const std::string folder = qs::fuzz::freshFolder("image-source");
        qs::fuzz::writeBytes(folder + "/pargen.xml", kParGen);
        qs::fuzz::writeBytes(folder + "/DNET_Net.xml", kSlaves);
        qs::fuzz::writeBytes(folder + "/DefOffset.xml", kOffsets);
        std::ostringstream out;
        std::ostringstream err;
        qs::fuzz::require(
            qs::runImageTool({ "compose", folder, "-o", folder + "/image.bin" }, out, err) == qs::kToolSuccess,
            "the seed project composes");
        std::ifstream file(folder + "/image.bin", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }();
    return bytes;
}

// The scratch folder, emptied and filled again, made the current folder
// for the run; libFuzzer's own paths may be relative to the folder before.
std::string prepareFolder()
{
    static const std::string folder = qs::fuzz::freshFolder("args");
    std::error_code ignored;
    for (const auto& item : std::filesystem::directory_iterator(folder, ignored))
        std::filesystem::remove_all(item.path(), ignored);
    std::filesystem::create_directory(folder + "/p", ignored);
    std::filesystem::create_directory(folder + "/e", ignored);
    qs::fuzz::writeBytes(folder + "/p/pargen.xml", kParGen);
    qs::fuzz::writeBytes(folder + "/p/DNET_Net.xml", kSlaves);
    qs::fuzz::writeBytes(folder + "/p/DefOffset.xml", kOffsets);
    qs::fuzz::writeBytes(folder + "/image.bin", image());
    qs::fuzz::writeBytes(folder + "/x.eds", kEds);
    return folder;
}

bool staysInside(const std::string& arg)
{
    if (arg.empty())
        return true;
    if (arg[0] == '/' || arg.find("..") != std::string::npos)
        return false;
    return arg[0] != '-' || arg.find('/') == std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> args;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (!rest.empty()) {
        const std::size_t nul = rest.find('\0');
        args.emplace_back(rest.substr(0, nul));
        rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
    }
    bool utf8 = true;
    for (const std::string& arg : args) {
        if (!staysInside(arg))
            return 0;
        utf8 = utf8 && qs::fuzz::validUtf8(arg);
    }
    const std::string folder = prepareFolder();
    const std::string before = std::filesystem::current_path().string();
    qs::fuzz::require(::chdir(folder.c_str()) == 0, "the scratch folder is the current folder");

    std::ostringstream out;
    std::ostringstream err;
    int status = -1;
    try {
        status = qs::runImageTool(args, out, err);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        qs::fuzz::require(false, "no exception escapes the tool");
    }
    qs::fuzz::require(::chdir(before.c_str()) == 0, "the folder before is the current folder again");
    qs::fuzz::require(status == 0 || status == 1 || status == 2, "the status is 0, 1 or 2");
    const bool differ = !args.empty() && args.front() == "diff" && status == qs::kDiffDiffer;
    if (status == 0 || differ)
        qs::fuzz::require(err.str().empty(), "a success says nothing on standard error");
    else
        qs::fuzz::require(err.str().rfind("qs20418-image: ", 0) == 0, "a failure is told in the tool's name");
    if (utf8)
        qs::fuzz::require(qs::fuzz::validUtf8(out.str()) && qs::fuzz::validUtf8(err.str()), "the output is UTF-8");
    return 0;
}
