import { EditorView, FindBarHost } from '../editor';
import { Toolbar } from '../toolbar/Toolbar';
import { useSettings } from '../stores/settingsStore';
import { editorTypographyVars } from '../styles/typography';
import { Sidebar } from './Sidebar';
import { StatusBar } from './statusbar/StatusBar';
import { TabBar } from './TabBar';

/**
 * The editing screen's regions. Each region is a host: the toolbar, sidebar, tab bar, editor and
 * status bar views are placed into them.
 */
export function EditingLayout() {
  const fontFamily = useSettings((s) => s.fontFamily);
  const fontSize = useSettings((s) => s.fontSize);
  const lineHeight = useSettings((s) => s.lineHeight);
  const editorWidth = useSettings((s) => s.editorWidth);
  return (
    <div className="layout">
      <header className="layout__toolbar">
        <div className="layout__toolbar-host">
          <Toolbar />
        </div>
      </header>
      <div className="layout__body">
        <aside className="layout__sidebar">
          <Sidebar />
        </aside>
        <div className="layout__main">
          <div className="layout__tabbar-host">
            <TabBar />
          </div>
          <main
            className="layout__editor"
            style={editorTypographyVars({ fontFamily, fontSize, lineHeight, editorWidth })}
          >
            <EditorView />
          </main>
          <FindBarHost />
        </div>
      </div>
      <footer className="layout__statusbar">
        <StatusBar />
      </footer>
    </div>
  );
}
