/*
 * Gives the dim back at most once, by dismiss() or by destruction.
 */
#include "ui/scaling/ModalDimScope.h"

#include "ui/scaling/UiScale.h"

ModalDimScope::~ModalDimScope()
{
    dismiss();
}

void ModalDimScope::dismiss()
{
    if (!m_armed)
        return;
    m_armed = false;
    hideModalDim();
}
