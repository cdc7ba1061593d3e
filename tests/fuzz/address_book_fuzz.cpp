// Address book file: any content is loaded (or ignored), examined entry by
// entry and written back without a fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "wingtap/store/address_book.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::Folder() + "Address.wtp";
    fuzz::WriteFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
    wingtap::AddressBook book;
    wingtap::LoadAddressBook(path, book);
    int sendable = 0;
    for (const auto& e : book) {
        if (wingtap::EndsMemberList(e)) break;
        sendable += wingtap::IsSendableMember(e) + wingtap::IsGroupEntry(e) + wingtap::IsEmptyEntry(e);
    }
    common::FileError err;
    wingtap::SaveAddressBook(fuzz::Folder() + "Copy.wtp", book, &err);
    return sendable < 0;
}
