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

    /// After the kernel's own search, the file's bare name in the user's folders, in order; always a whole path.
    PvString findFile(PvStringView name, const PvDbDatabase* database = nullptr,
                      FindFileHint hint = FindFileHint::Any) override;
    std::optional<PvString> getPassword(PvStringView drawingName, bool isExternalReference) override;

protected:
    void showWarning(PvStringView message) override;

private:
    ConversionObserver* m_observer = nullptr;
    /// Whole paths.
    std::vector<PvString> m_searchFolders;
};
