/*
 * Hides the modal dim once when armed, by dismiss() or destruction.
 */
#include "app/ModalDimScope.h"

#include "app/UiScale.h"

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
