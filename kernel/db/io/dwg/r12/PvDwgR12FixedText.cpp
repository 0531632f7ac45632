#include "kernel/db/io/dwg/r12/PvDwgR12FixedText.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/runtime/PvMessage.h"

#include <vector>

void pvDwgWriteFixedText(PvDbDwgFiler& filer, std::string_view text, std::size_t width, PvStringView description)
{
    std::vector<std::uint8_t> field(width, 0);
    const std::size_t kept = std::min(text.size(), width);
    std::copy_n(text.begin(), kept, field.begin());
    filer.writeBytes(field);
    if (kept == text.size())
        return;
    const PvString message = pvMessageText(PvResult::StringTooLong) + u": " + description;
    if (const PvDbDatabase* database = filer.database())
        database->warning(message);
    else
        PvDbHostAppServices::plain().warning(message);
}
