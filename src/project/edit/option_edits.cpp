#include "project/edit/option_edits.h"

namespace tvx::project::edit {

void SetCanvasSize::onApply(TTVXFile& project)
{
    m_oldWidth = project.Width();
    m_oldHeight = project.Height();
    project.SetWidth(m_width);
    project.SetHeight(m_height);
    project.Modified = true;
}

void SetCanvasSize::onRevert(TTVXFile& project)
{
    project.SetWidth(m_oldWidth);
    project.SetHeight(m_oldHeight);
    project.Modified = true;
}

} // namespace tvx::project::edit
