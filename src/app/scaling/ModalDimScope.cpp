/*
 * Hides the modal dim at dismiss() or destruction, whichever comes first, and at most once.
 */
#include "app/scaling/ModalDimScope.h"

#include "app/scaling/UiScale.h"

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
