// @vitest-environment happy-dom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { FakeShell } from '../../test-support/fakeShell';
import { click, render, type Rendered } from '../../test-support/render';
import { SETTINGS_DEFAULTS, settingsStore } from '../stores/settingsStore';
import { SettingsPanel } from './SettingsPanel';
import { TypographyPanel } from './TypographyPanel';
import { PanelButtons } from './PanelButtons';
import { useMenuClosing } from './menuAreas';
import { menuStore } from './menus';

function Panels() {
  useMenuClosing();
  return <PanelButtons />;
}

let shell: FakeShell;
let view: Rendered | undefined;
beforeEach(() => {
  shell = new FakeShell().install();
  settingsStore.setState({ ...SETTINGS_DEFAULTS, aiApiKey: '', credentialBackend: 'keyring' });
});
afterEach(() => {
  view?.unmount();
  view = undefined;
  menuStore.getState().closeAll();
  shell.uninstall();
});

const labels = (v: Rendered) => [...v.container.querySelectorAll('.settings-dropdown__label')].map((l) => l.textContent);

describe('settings panel', () => {
  it('shows the endpoint row only for the compatible provider', async () => {
    view = await render(<SettingsPanel />);
    expect(labels(view)).toEqual(['API Key', 'Model']);
    await click(view.byText('Compatible')[0]);
    expect(labels(view)).toEqual(['API Key', 'API Endpoint', 'Model']);
    expect(settingsStore.getState().aiProvider).toBe('openai-compatible');
    await click(view.byText('Claude')[0]);
    expect(labels(view)).toEqual(['API Key', 'Model']);
    const model = view.container.querySelectorAll('input')[1] as HTMLInputElement;
    expect(model.value).toBe('claude-haiku-4-5');
    expect(view.text()).toContain('Press Tab to accept · Esc to dismiss suggestions.');
  });

  it('masks the key and says in one line when it is kept only in memory', async () => {
    view = await render(<SettingsPanel />);
    expect((view.container.querySelector('input') as HTMLInputElement).type).toBe('password');
    expect(view.container.querySelector('.settings-dropdown__note')).toBeNull();
    act(() => settingsStore.setState({ credentialBackend: 'memory' }));
    expect(view.container.querySelectorAll('.settings-dropdown__note')).toHaveLength(1);
  });

  it('a theme button sets the theme and applies it to the document', async () => {
    view = await render(<SettingsPanel />);
    await click(view.byText('Sepia')[0]?.closest('button') ?? undefined);
    expect(settingsStore.getState().theme).toBe('sepia');
    expect(document.documentElement.getAttribute('data-theme')).toBe('sepia');
    expect(view.container.querySelector('.settings-dropdown__theme--active')?.textContent).toBe('Sepia');
  });

  it('"Keep the formatting of unedited paragraphs" is on by default and kept off when unticked', async () => {
    view = await render(<SettingsPanel />);
    const box = view.byText('Keep the formatting of unedited paragraphs')[0]?.querySelector('input') as HTMLInputElement;
    expect(box.checked).toBe(true);
    await click(box);
    expect(settingsStore.getState().keepUneditedFormatting).toBe(false);
    expect(JSON.parse(localStorage.getItem('dravo-settings') ?? '{}').keepUneditedFormatting).toBe(false);
  });
});

describe('typography panel', () => {
  it('shows size in px and line height with one decimal, and applies choices at once', async () => {
    view = await render(<TypographyPanel />);
    expect(view.text()).toContain('16px');
    expect(view.text()).toContain('1.7');
    act(() => settingsStore.getState().setLineHeight(1.9));
    expect(view.byText('1.9')).toHaveLength(1);
    await click(view.byText('Serif')[0]);
    await click(view.byText('Wide')[0]);
    expect(settingsStore.getState()).toMatchObject({ fontFamily: 'serif', editorWidth: 'wide' });
    expect(view.container.querySelector('.typo-settings__segment--active')?.textContent).toBe('Serif');
  });
});

describe('panel buttons', () => {
  it('open below their button and close on a press outside or a second click', async () => {
    view = await render(<Panels />);
    const gear = view.byText('⚙')[0];
    await click(gear);
    expect(view.container.querySelector('.settings-dropdown')).not.toBeNull();
    await act(async () => {
      document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    });
    expect(view.container.querySelector('.settings-dropdown')).toBeNull();
    const aa = view.byText('Aa')[0];
    await click(aa);
    expect(view.container.querySelector('.typo-settings')).not.toBeNull();
    await click(aa);
    expect(view.container.querySelector('.typo-settings')).toBeNull();
  });

  it('the typography panel opens on its own: opening it after the settings closes the settings', async () => {
    view = await render(<Panels />);
    await click(view.byText('⚙')[0]);
    const aa = view.byText('Aa')[0]!;
    await act(async () => {
      aa.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    });
    await click(aa);
    expect(view.container.querySelector('.settings-dropdown')).toBeNull();
    expect(view.container.querySelector('.typo-settings')).not.toBeNull();
  });
});
