#ifndef INSTRUCTIONSETFORM_H
#define INSTRUCTIONSETFORM_H

#include "InstructionSet.h"

#include <QString>
#include <QTest>
#include <QVector>

Q_DECLARE_METATYPE(InstructionSet::Level)

// Every form that the library's loops are built in, narrowest first.
const QVector<InstructionSet::Level>& allInstructionSets();

// Runs the library's loops in one form for as long as it lives, then in the widest again.
class InstructionSetForm {
public:
    explicit InstructionSetForm(InstructionSet::Level level);
    ~InstructionSetForm();
    InstructionSetForm(const InstructionSetForm&) = delete;
    InstructionSetForm& operator=(const InstructionSetForm&) = delete;

    bool isActive() const;
    QString skipReason() const;

private:
    InstructionSet::Level level;
    bool active;
};

// Runs the rest of the calling test in the given form; a form the processor lacks is skipped,
// and the skip says which.
#define RUN_IN_FORM(level)                                                                         \
    const InstructionSetForm instructionSetForm_(level);                                           \
    if (!instructionSetForm_.isActive())                                                           \
    QSKIP(qPrintable(instructionSetForm_.skipReason()))

#endif // INSTRUCTIONSETFORM_H
