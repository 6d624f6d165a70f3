// pugixml's parse of a project's three files and nothing more, linked with
// pugixml alone: the baseline qs20418-image compose is measured against, each
// in a process of its own (BM_ComposeCommand).
#include <pugixml.hpp>

#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    for (const char* name : { "DNET_Net.xml", "DefOffset.xml", "pargen.xml" }) {
        pugi::xml_document document;
        const std::string path = std::string(argv[1]) + "/" + name;
        if (!document.load_file(path.c_str(), pugi::parse_default | pugi::parse_comments | pugi::parse_pi))
            return 1;
    }
    return 0;
}
