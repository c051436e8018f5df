import { useWorkspace, workspaceStore } from '../stores/workspaceStore';

/** One button per open document; hidden while no document is open. */
export function TabBar() {
  const tabs = useWorkspace((s) => s.openTabs);
  const active = useWorkspace((s) => s.activeTabIndex);
  if (tabs.length === 0) return null;
  return (
    <div className="tabbar" role="tablist">
      {tabs.map((tab, i) => (
        <button
          key={tab.path}
          type="button"
          role="tab"
          aria-selected={i === active}
          className={`tabbar__tab${i === active ? ' tabbar__tab--active' : ''}`}
          title={tab.path}
          onClick={() => workspaceStore.getState().switchTab(i)}
        >
          {tab.isDirty && <span className="tabbar__dirty">●</span>}
          <span className="tabbar__tab-name">{tab.name}</span>
          <span
            className="tabbar__close"
            title="Close"
            role="button"
            onClick={(e) => {
              e.stopPropagation();
              void workspaceStore.getState().closeTab(i);
            }}
          >
            ×
          </span>
        </button>
      ))}
    </div>
  );
}
