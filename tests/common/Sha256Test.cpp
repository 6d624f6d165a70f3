#include "Digest.h"

#include <string>
#include <string_view>

using namespace qs::test;

TEST(Sha256, KnownDigests)
{
    EXPECT_EQ(sha256Of(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Of("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256Of(std::string(1000000, 'a')), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// A file is hashed as it is read: pieces of any size give the digest of the whole.
TEST(Sha256, PiecesGiveTheDigestOfTheWhole)
{
    const std::string million(1000000, 'a');
    for (const std::size_t pieceSize : { std::size_t { 1 }, std::size_t { 63 }, std::size_t { 65536 } }) {
        qs::Sha256 digest;
        for (std::size_t at = 0; at < million.size(); at += pieceSize)
            digest.add(std::string_view(million).substr(at, pieceSize));
        EXPECT_EQ(digest.finish(), sha256Of(million)) << "pieces of " << pieceSize;
    }
}
