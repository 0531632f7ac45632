/// The kernel's host in this program: it brings the kernel up and down, and answers the kernel for the batch.
#pragma once

#include "app/convert/ConversionObserver.h"
#include "kernel/db/host/ExHostAppServices.h"

#include <filesystem>
#include <span>

/// One at a time: it starts the kernel and its built-in modules, and stops them again.
class ApplicationHost : public ExHostAppServices
{
public:
    ApplicationHost();
    /// Swallows what the kernel throws on the way down.
    ~ApplicationHost() override;

    /// Whom warnings and password requests go to, and the folders that the user named for support files, until the
    /// next call. Null for nobody.
    void serve(ConversionObserver* observer, std::span<const std::filesystem::path> searchFolders);
    /// How many threads the module "ThreadPool" offers the kernel, for loading and, beyond 1, for the regeneration
    /// of views; 1 until this says otherwise.
    void setThreadCount(int count);

    /// Keeps back the warnings said while it lives, and passes them on at its end unless they were dropped: a
    /// drawing read once more, as its file changed while it was read, is logged with one reading's warnings.
    class WarningHold
    {
    public:
        explicit WarningHold(ApplicationHost& host);
        WarningHold(const WarningHold&) = delete;
        WarningHold& operator=(const WarningHold&) = delete;
        ~WarningHold();

        /// Forgets the warnings kept so far.
        void drop() { m_host.m_heldWarnings.clear(); }

    private:
        ApplicationHost& m_host;
    };

    void warning(PvStringView message) override;
    /// After the kernel's own search, the file's bare name in the user's folders, in order; always a whole path.
    PvString findFile(PvStringView name, const PvDbDatabase* database = nullptr,
                      FindFileHint hint = FindFileHint::Any) override;
    std::optional<PvString> getPassword(PvStringView drawingName, bool isExternalReference) override;

private:
    ConversionObserver* m_observer = nullptr;
    bool m_holdsWarnings = false;
    std::vector<PvString> m_heldWarnings;
    /// Whole paths.
    std::vector<PvString> m_searchFolders;
};
