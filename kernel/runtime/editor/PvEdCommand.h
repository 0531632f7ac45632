/// What an editor command is and what it may ask of its user. The application runs no commands: an editor host
/// answers the prompts, and a module's commands are there for such a host.
#pragma once

#include "kernel/runtime/PvRxObject.h"
#include "kernel/runtime/PvString.h"

/// Raised by a prompt for a value when the user answers with one of the prompt's keywords instead.
class PvEdKeyword
{
public:
    explicit PvEdKeyword(PvString keyword) : m_keyword(std::move(keyword)) {}
    const PvString& keyword() const { return m_keyword; }

private:
    PvString m_keyword;
};

/// The user input of a running command. Keyword lists are the keywords separated by spaces, as in "Yes No". An
/// exception that a prompt raises (the user cancelling, say) is the host's and leaves the command.
class PvEdCommandContext : public PvRxObject
{
    PV_DECLARE_CLASS(PvEdCommandContext, PvRxObject);

    /// The index in `keywords` of the keyword that the user picked; an empty answer picks `defaultIndex`.
    virtual int getKeyword(PvStringView prompt, PvStringView keywords, int defaultIndex) = 0;
    /// An integer; an answer that is one of `keywords` raises PvEdKeyword.
    virtual int getInteger(PvStringView prompt, int defaultValue, PvStringView keywords) = 0;
    virtual double getReal(PvStringView prompt, double defaultValue) = 0;
    virtual PvString getString(PvStringView prompt, PvStringView defaultValue) = 0;
    /// A file to open, asked on the command line or in a dialog with `caption` and `filter` ("Name|pattern|...||").
    virtual PvString getFilePath(PvStringView prompt, PvStringView caption, PvStringView defaultExtension,
                                 PvStringView fileName, PvStringView filter) = 0;
    virtual void putMessage(PvStringView message) = 0;
};

/// A command that a module offers an editor: its names and what it does.
class PvEdCommand : public PvRxObject
{
    PV_DECLARE_CLASS(PvEdCommand, PvRxObject);

    /// The group that the module registers its commands under.
    virtual PvStringView groupName() const = 0;
    virtual PvStringView globalName() const = 0;
    /// The name in the user's language.
    virtual PvStringView localName() const { return globalName(); }
    virtual void execute(PvEdCommandContext& context) = 0;
};
