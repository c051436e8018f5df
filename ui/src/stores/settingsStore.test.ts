import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeShell, settle } from '../../test-support/fakeShell';
import { MemoryStorage } from '../../test-support/memoryStorage';
import { API_KEY_ACCOUNT, createSettingsStore, SETTINGS_DEFAULTS, SETTINGS_KEY } from './settingsStore';
import { followTheme } from './theme';
import { createStore } from '../services/store';

let shell: FakeShell;
let storage: MemoryStorage;
beforeEach(() => {
  shell = new FakeShell().install();
  storage = new MemoryStorage();
});
afterEach(() => {
  shell.uninstall();
  vi.restoreAllMocks();
});

const stored = () => JSON.parse(storage.getItem(SETTINGS_KEY) ?? 'null') as Record<string, unknown>;
const make = () => createSettingsStore({ storage, applyTheme: () => {} });

describe('settings record', () => {
  it('starts from the defaults on a first start', () => {
    const s = make().getState();
    expect(s).toMatchObject({
      theme: 'system',
      fontFamily: 'sans',
      fontSize: 16,
      lineHeight: 1.7,
      editorWidth: 'medium',
      spellCheck: true,
      aiSuggestionsEnabled: false,
      aiProvider: 'openai',
      aiModel: 'gpt-5.4-mini',
      aiApiEndpoint: 'https://api.openai.com/v1/chat/completions',
      aiApiKey: '',
      aiStatusMessage: null,
    });
  });

  it.each([
    ['not JSON', '{oops'],
    ['not an object', '[1,2]'],
    ['null', 'null'],
  ])('gives the defaults for a stored record that is %s', (_, text) => {
    storage.setItem(SETTINGS_KEY, text);
    expect(make().getState()).toMatchObject(SETTINGS_DEFAULTS);
  });

  it('takes stored false, 0 and empty text as present, and unknown values as missing', () => {
    storage.setItem(
      SETTINGS_KEY,
      JSON.stringify({ spellCheck: false, fontSize: 0, aiModel: '', theme: 'neon', aiProvider: 'nope', lineHeight: null }),
    );
    expect(make().getState()).toMatchObject({
      spellCheck: false,
      fontSize: 0,
      aiModel: '',
      theme: 'system',
      aiProvider: 'openai',
      lineHeight: 1.7,
    });
  });

  it('writes the whole record after every setter, and it survives a restart', () => {
    const store = make();
    store.getState().setSpellCheck(false);
    store.getState().setLineHeight(1.9);
    store.getState().setTheme('sepia');
    store.getState().setAiApiKey('sk-secret');
    expect(Object.keys(stored()).sort()).toEqual(Object.keys(SETTINGS_DEFAULTS).sort());
    expect(JSON.stringify(stored())).not.toContain('sk-secret');
    expect(make().getState()).toMatchObject({ spellCheck: false, lineHeight: 1.9, theme: 'sepia' });
  });

  it('keeps the in-memory change when local storage refuses the write', () => {
    const store = make();
    storage.failWrites = true;
    store.getState().setFontSize(20);
    expect(store.getState().fontSize).toBe(20);
  });

  it('setTheme applies the theme at once', () => {
    const applied: string[] = [];
    const store = createSettingsStore({ storage, applyTheme: (t) => applied.push(t) });
    store.getState().setTheme('dark');
    expect(applied).toEqual(['dark']);
  });
});

describe('AI configuration', () => {
  it('switching provider sets its endpoint and model, clears the status and keeps the key', () => {
    const store = make();
    store.getState().setAiApiKey('sk-typed');
    store.getState().setAiStatusMessage('Rate limited');
    store.getState().setAiProvider('anthropic');
    expect(store.getState()).toMatchObject({
      aiProvider: 'anthropic',
      aiModel: 'claude-haiku-4-5',
      aiApiEndpoint: 'https://api.anthropic.com/v1/messages',
      aiApiKey: 'sk-typed',
      aiStatusMessage: null,
    });
  });

  it('switching suggestions off clears the status message; switching on keeps it', () => {
    const store = make();
    store.getState().setAiStatusMessage('Invalid key');
    store.getState().setAiSuggestionsEnabled(true);
    expect(store.getState().aiStatusMessage).toBe('Invalid key');
    store.getState().setAiSuggestionsEnabled(false);
    expect(store.getState().aiStatusMessage).toBeNull();
    store.getState().setAiSuggestionsEnabled(true);
    expect(store.getState().aiStatusMessage).toBeNull();
  });

  it('the status message is never persisted', () => {
    const store = make();
    store.getState().setAiStatusMessage('x');
    expect(storage.getItem(SETTINGS_KEY)).toBeNull();
  });
});

describe('API key', () => {
  it('is read from the credential store at start', async () => {
    shell.credentials.set(API_KEY_ACCOUNT, 'sk-kept');
    const store = make();
    await store.loadApiKey();
    expect(store.getState()).toMatchObject({ aiApiKey: 'sk-kept', credentialBackend: 'keyring' });
  });

  it('ends with the last typed value in the credential store; an empty key removes it', async () => {
    const store = make();
    for (const key of ['s', 'sk', 'sk-1']) store.getState().setAiApiKey(key);
    await store.keyWritten();
    expect(shell.credentials.get(API_KEY_ACCOUNT)).toBe('sk-1');
    expect(shell.callsOf('credentials.set').length).toBeLessThanOrEqual(2);
    store.getState().setAiApiKey('');
    await store.keyWritten();
    expect(shell.credentials.has(API_KEY_ACCOUNT)).toBe(false);
  });

  it('is moved out of an old record into the credential store, and the record is rewritten without it', async () => {
    storage.setItem(SETTINGS_KEY, JSON.stringify({ theme: 'dark', aiApiKey: 'sk-old' }));
    const store = make();
    await store.loadApiKey();
    expect(shell.credentials.get(API_KEY_ACCOUNT)).toBe('sk-old');
    expect(store.getState().aiApiKey).toBe('sk-old');
    expect(storage.getItem(SETTINGS_KEY)).not.toContain('sk-old');
    expect(stored().theme).toBe('dark');
  });

  it('an old record keeps its key while the credential store cannot take it', async () => {
    storage.setItem(SETTINGS_KEY, JSON.stringify({ aiApiKey: 'sk-old' }));
    shell.fail('credentials.set');
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const store = make();
    await store.loadApiKey();
    expect(store.getState().aiApiKey).toBe('sk-old');
    expect(JSON.stringify(error.mock.calls)).not.toContain('sk-old');
    // Other settings written meanwhile do not drop it; the next start moves it.
    store.getState().setTheme('dark');
    expect(stored()).toMatchObject({ theme: 'dark', aiApiKey: 'sk-old' });
    shell.uninstall();
    shell = new FakeShell().install();
    const next = make();
    await next.loadApiKey();
    expect(shell.credentials.get(API_KEY_ACCOUNT)).toBe('sk-old');
    expect(storage.getItem(SETTINGS_KEY)).not.toContain('sk-old');
    expect(stored().theme).toBe('dark');
  });

  it('says when the key only lives in memory', async () => {
    shell.credentialBackend = 'memory';
    const store = make();
    await store.loadApiKey();
    expect(store.getState().credentialBackend).toBe('memory');
  });

  it('a key typed before the stored one arrives is not overwritten', async () => {
    shell.credentials.set(API_KEY_ACCOUNT, 'sk-stored');
    shell.hold('credentials.get');
    const store = make();
    const loading = store.loadApiKey();
    await settle();
    store.getState().setAiApiKey('sk-new');
    shell.release('credentials.get');
    await loading;
    await store.keyWritten();
    expect(store.getState().aiApiKey).toBe('sk-new');
    expect(shell.credentials.get(API_KEY_ACCOUNT)).toBe('sk-new');
  });
});

describe('theme following', () => {
  function fakeMedia(dark: boolean) {
    const listeners = new Set<() => void>();
    const mql = {
      matches: dark,
      addEventListener: (_: string, f: () => void) => listeners.add(f),
      removeEventListener: (_: string, f: () => void) => listeners.delete(f),
    };
    return {
      matchMedia: () => mql as unknown as MediaQueryList,
      listeners,
      flip(next: boolean) {
        mql.matches = next;
        listeners.forEach((f) => f());
      },
    };
  }
  const applied = () => document.documentElement.getAttribute('data-theme');

  it('follows the system scheme only while the theme is "system"', () => {
    const attrs = new Map<string, string>();
    vi.stubGlobal('document', {
      documentElement: { setAttribute: (k: string, v: string) => attrs.set(k, v), getAttribute: (k: string) => attrs.get(k) },
    });
    const media = fakeMedia(false);
    const store = createStore<{ theme: 'system' | 'light' | 'dark' | 'sepia' }>()(() => ({ theme: 'system' }));
    const stop = followTheme(store, media.matchMedia);
    expect(applied()).toBe('light');
    media.flip(true);
    expect(applied()).toBe('dark');
    store.setState({ theme: 'light' });
    expect(applied()).toBe('light');
    expect(media.listeners.size).toBe(0);
    media.flip(false);
    media.flip(true);
    expect(applied()).toBe('light');
    store.setState({ theme: 'system' });
    expect(applied()).toBe('dark');
    stop();
    expect(media.listeners.size).toBe(0);
    vi.unstubAllGlobals();
  });
});
