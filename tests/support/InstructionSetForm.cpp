/*
 * Switches the loops' form with InstructionSet::activate() on construction and keeps its result,
 * so that a test can skip a refused form.
 */
#include "InstructionSetForm.h"

const QVector<InstructionSet::Level>& allInstructionSets() {
    static const QVector<InstructionSet::Level> levels = {
        InstructionSet::Baseline, InstructionSet::Avx2, InstructionSet::Avx512};
    return levels;
}

InstructionSetForm::InstructionSetForm(InstructionSet::Level form)
    : level(form), active(InstructionSet::activate(form)) {}

InstructionSetForm::~InstructionSetForm() {
    // Goes to the widest form, not the one active before, so nested objects do not restore the
    // outer form.
    InstructionSet::activate(InstructionSet::widestAvailable());
}

bool InstructionSetForm::isActive() const {
    return active;
}

QString InstructionSetForm::skipReason() const {
    return QStringLiteral("this processor lacks %1: that form of the loops is not run here")
        .arg(QString::fromLatin1(InstructionSet::name(level)));
}
