/// A file system that tells of a lost write only as a file is put on its disk, as a full network share or a quota
/// does, for as long as one test needs it.
#pragma once

class LateWriteError
{
public:
    /// What fails to be put on the disk: the files, or the folders whose entries changed.
    enum class Of { Files, Folders };

    /// Each file, or each folder, put on its disk (fsync) while this lives fails with `error`.
    explicit LateWriteError(int error, Of what = Of::Files);
    ~LateWriteError();
    LateWriteError(const LateWriteError&) = delete;
    LateWriteError& operator=(const LateWriteError&) = delete;
};
