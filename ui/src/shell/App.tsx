import { lazy, Suspense, useCallback, useEffect, useState } from 'react';
import { listen } from '../bridge';
import { settingsStore } from '../stores/settingsStore';
import { followTheme } from '../stores/theme';
import { useWorkspace, workspaceStore } from '../stores/workspaceStore';
import { referenceHooks } from '../services/referenceHooks';
import { ChoiceModal } from './ChoiceModal';
import { PromptModal } from './PromptModal';
import { WhatsNewToast } from '../updates/WhatsNewToast';
import { SaveNoticeModal } from './SaveNoticeModal';
import { handleOpenFile, handleOpenFolder, restoreWorkspace, type StartupFlags, type View } from './startup';
import { WelcomeScreen } from './WelcomeScreen';
import { followWindowTitle } from './windowTitle';

/** The editing layout and the editor come in a chunk of their own, when a vault is first shown. */
const EditingLayout = lazy(() => import('./editingRoom'));

/** The page's root: decides between the loading text, the welcome screen and the editing layout. */
export function App() {
  const [view, setView] = useState<View>('loading');
  const vaultPath = useWorkspace((s) => s.vaultPath);

  useEffect(() => {
    const flags: StartupFlags = { openFile: false, cancelled: false };
    const stopTheme = followTheme(settingsStore);
    const stopTitle = followWindowTitle(workspaceStore);
    void restoreWorkspace(flags, setView);
    const stopBib = listen<unknown>('bib-changed', (payload) => referenceHooks().onBibChanged?.(payload));
    const stopOpen = listen<unknown>('open-file', (payload) => {
      handleOpenFile(payload, flags, setView).catch((err: unknown) => console.error('Failed to open file:', err));
    });
    const stopFolder = listen<unknown>('open-folder', (payload) => {
      handleOpenFolder(payload, flags, setView).catch((err: unknown) => console.error('Failed to open folder:', err));
    });
    return () => {
      flags.cancelled = true;
      stopFolder();
      stopTheme();
      stopTitle();
      stopBib();
      stopOpen();
    };
  }, []);

  useEffect(
    () =>
      workspaceStore.subscribe((state, previous) => {
        if (state.vaultPath !== null && state.vaultPath !== previous.vaultPath) {
          referenceHooks().loadForVault?.(state.vaultPath);
        }
      }),
    [],
  );

  const handleOpenVault = useCallback(async (path: string) => {
    await workspaceStore.getState().openVault(path);
    setView('editor');
  }, []);

  let screen;
  let shown: 'welcome' | 'editor' | null = null;
  if (view === 'loading') screen = <div className="app-loading">Loading…</div>;
  else if (view === 'welcome' || vaultPath === null) {
    shown = 'welcome';
    screen = <WelcomeScreen onOpenVault={handleOpenVault} />;
  } else {
    shown = 'editor';
    screen = (
      <Suspense fallback={<div className="app-loading">Loading…</div>}>
        <EditingLayout />
      </Suspense>
    );
  }
  // The prompt and choice modals and the what's-new toast are placed next to the screen.
  return (
    <>
      {screen}
      <PromptModal />
      <ChoiceModal />
      {shown && <WhatsNewToast key={shown} />}
      <SaveNoticeModal />
    </>
  );
}
