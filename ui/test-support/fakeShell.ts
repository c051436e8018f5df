// A stand-in for the native shell in page tests: answers the command and facility envelopes
// from an in-memory folder tree, with failures, held answers and scripted dialogs on demand.
import { resetEvents, dispatchEvent } from '../src/bridge/events';
import { setPoster, type Poster } from '../src/bridge/transport';
import type { VaultEntry } from '../src/bridge';

type Answer = unknown;
type Handler = (args: Record<string, unknown>) => Answer;

export interface Call {
  handler: 'dravo' | 'facility';
  name: string;
  args: Record<string, unknown>;
}

const parentOf = (p: string) => p.slice(0, Math.max(p.lastIndexOf('/'), 0)) || '/';
const nameOf = (p: string) => p.slice(p.lastIndexOf('/') + 1);
const byBytes = (a: string, b: string) => Buffer.compare(Buffer.from(a), Buffer.from(b));

export class FakeShell {
  readonly files = new Map<string, string>();
  readonly dirs = new Set<string>(['/']);
  readonly calls: Call[] = [];
  /** Store files of the key-value facility: file name → record. */
  readonly stores = new Map<string, Record<string, unknown>>();
  /** Store files that exist but cannot be read. */
  readonly brokenStores = new Set<string>();
  home = '/home/u';
  documents: string | null = '/home/u/Documents';
  version = '1.2.3';
  credentialBackend: 'keyring' | 'memory' = 'keyring';
  readonly credentials = new Map<string, string>();
  readonly dialogAnswers: Record<'open' | 'save' | 'confirm' | 'message', unknown[]> = {
    open: [],
    save: [],
    confirm: [],
    message: [],
  };
  private failures = new Map<string, (args: Record<string, unknown>) => string | undefined>();
  private holds = new Map<string, Array<() => void>>();
  private held = new Set<string>();
  private restore: Poster | null = null;

  /** Makes the shell answer through this fake; returns it for chaining. */
  install(): this {
    resetEvents();
    this.restore = setPoster((handler, body) => this.post(handler, body));
    return this;
  }

  uninstall(): void {
    if (this.restore) setPoster(this.restore);
    this.restore = null;
    resetEvents();
  }

  /** Creates folders (with their parents) and files; a path ending in "/" is a folder. */
  add(...paths: Array<string | [string, string]>): this {
    for (const item of paths) {
      const [path, text] = typeof item === 'string' ? [item, ''] : item;
      if (path.endsWith('/')) this.mkdirs(path.slice(0, -1));
      else {
        this.mkdirs(parentOf(path));
        this.files.set(path, text);
      }
    }
    return this;
  }

  /** Makes a command or facility fail with the returned message (undefined: answer normally). */
  fail(name: string, when: (args: Record<string, unknown>) => string | undefined = () => `${name} failed`): this {
    this.failures.set(name, when);
    return this;
  }

  /** Holds every answer of `name` until `release(name)`. */
  hold(name: string): this {
    this.held.add(name);
    return this;
  }

  /** Lets the held answers of `name` go, oldest first, or only the `index`-th one waiting. */
  release(name: string, index?: number): void {
    const waiting = this.holds.get(name) ?? [];
    if (index === undefined) {
      this.held.delete(name);
      this.holds.delete(name);
      waiting.forEach((go) => go());
    } else {
      const [go] = waiting.splice(index, 1);
      go?.();
    }
  }

  waiting(name: string): number {
    return this.holds.get(name)?.length ?? 0;
  }

  callsOf(name: string): Array<Record<string, unknown>> {
    return this.calls.filter((c) => c.name === name).map((c) => c.args);
  }

  emit(event: string, payload: unknown): void {
    dispatchEvent(event, payload);
  }

  private mkdirs(path: string): void {
    for (let p = path; p && !this.dirs.has(p); p = parentOf(p)) this.dirs.add(p);
  }

  private children(dir: string): string[] {
    const prefix = dir === '/' ? '/' : `${dir}/`;
    const names = new Set<string>();
    for (const p of [...this.dirs, ...this.files.keys()]) {
      if (p !== dir && p.startsWith(prefix) && !p.slice(prefix.length).includes('/')) names.add(p);
    }
    return [...names].sort((a, b) => byBytes(nameOf(a), nameOf(b)));
  }

  private listLevel(dir: string): VaultEntry[] {
    const level: VaultEntry[] = [];
    for (const path of this.children(dir)) {
      const name = nameOf(path);
      if (name.startsWith('.') || name === 'node_modules') continue;
      if (this.dirs.has(path)) {
        const visible = this.children(path).some((c) => !nameOf(c).startsWith('.'));
        const built = this.listLevel(path);
        if (!visible || built.length > 0) level.push({ name, path, is_dir: true, children: built });
      } else if (/^.+\.md$/.test(name) && !name.startsWith('.')) {
        level.push({ name, path, is_dir: false, children: null });
      }
    }
    return level;
  }

  private readonly commands: Record<string, Handler> = {
    read_file: ({ path }) => {
      const text = this.files.get(path as string);
      if (text === undefined) throw `Failed to read file '${String(path)}': No such file or directory (os error 2)`;
      return text;
    },
    write_file: ({ path, content }) => {
      if (!this.dirs.has(parentOf(path as string))) throw `Failed to write file '${String(path)}': No such file or directory (os error 2)`;
      this.files.set(path as string, content as string);
      return null;
    },
    create_file: ({ path }) => {
      if (!this.dirs.has(parentOf(path as string))) throw `Failed to create file '${String(path)}': No such file or directory (os error 2)`;
      if (!this.files.has(path as string)) this.files.set(path as string, '');
      return null;
    },
    create_folder: ({ path }) => {
      if (this.files.has(path as string)) throw `Failed to create folder '${String(path)}': File exists (os error 17)`;
      this.mkdirs(path as string);
      return null;
    },
    rename_file: ({ oldPath, newPath }) => {
      const from = oldPath as string;
      const to = newPath as string;
      if (this.files.has(from)) {
        this.files.set(to, this.files.get(from) as string);
        this.files.delete(from);
      } else if (this.dirs.has(from)) {
        this.moveTree(from, to);
      } else throw `Failed to rename '${from}' to '${to}': No such file or directory (os error 2)`;
      return null;
    },
    delete_file: ({ path }) => {
      const p = path as string;
      if (this.files.delete(p)) return null;
      if (!this.dirs.has(p)) throw `Failed to delete '${p}': No such file or directory (os error 2)`;
      for (const f of [...this.files.keys()]) if (f.startsWith(`${p}/`)) this.files.delete(f);
      for (const d of [...this.dirs]) if (d === p || d.startsWith(`${p}/`)) this.dirs.delete(d);
      return null;
    },
    list_vault: ({ path }) => {
      if (!this.dirs.has(path as string)) throw `Cannot read directory '${String(path)}': No such file or directory (os error 2)`;
      return this.listLevel(path as string);
    },
    list_subdirs: ({ path }) => {
      if (!this.dirs.has(path as string)) throw `Not a directory: ${String(path)}`;
      return this.children(path as string)
        .filter((p) => this.dirs.has(p))
        .map((p) => [nameOf(p), p]);
    },
    copy_directory: ({ src, dest }) => {
      if (!this.dirs.has(src as string)) throw `Source is not a directory: ${String(src)}`;
      this.copyTree(src as string, dest as string);
      return null;
    },
    find_bib_files: ({ vaultPath }) =>
      [...this.files.keys()].filter((f) => f.startsWith(`${String(vaultPath)}/`) && f.endsWith('.bib')).sort(),
    watch_vault: () => null,
    unwatch_vault: () => null,
  };

  private readonly facilities: Record<string, Handler> = {
    'app.version': () => this.version,
    'app.ready': () => null,
    'app.quit': () => null,
    'app.quit-answer': () => null,
    'app.quit-writing': () => null,
    'window.print': () => true,
    'bridge.ready': () => null,
    'path.home': () => this.home,
    'path.documents': () => {
      if (this.documents === null) throw 'No documents folder';
      return this.documents;
    },
    'store.load': ({ file, defaults }) => {
      if (this.brokenStores.has(file as string)) throw `Failed to read store '${String(file)}': invalid JSON`;
      if (!this.stores.has(file as string)) this.stores.set(file as string, { ...(defaults as object) });
      return null;
    },
    'store.get': ({ file, key }) => this.storeOf(file).at(key),
    'store.set': ({ file, key, value }) => {
      this.storeOf(file).record[key as string] = structuredClone(value);
      return null;
    },
    'store.save': ({ file }) => {
      this.storeOf(file);
      return null;
    },
    'dialog.open': () => this.dialogAnswers.open.shift() ?? null,
    'dialog.save': () => this.dialogAnswers.save.shift() ?? null,
    'dialog.confirm': () => this.dialogAnswers.confirm.shift() ?? false,
    'dialog.message': () => {
      this.dialogAnswers.message.shift();
      return null;
    },
    'credentials.backend': () => this.credentialBackend,
    'credentials.get': ({ account }) => this.credentials.get(account as string) ?? null,
    'credentials.set': ({ account, secret }) => {
      this.credentials.set(account as string, secret as string);
      return this.credentialBackend;
    },
    'credentials.delete': ({ account }) => {
      this.credentials.delete(account as string);
      return null;
    },
    'opener.open': () => null,
  };

  private storeOf(file: unknown) {
    const record = this.stores.get(file as string);
    if (!record) throw `Store '${String(file)}' is not loaded`;
    return { record, at: (key: unknown) => (key as string) in record ? structuredClone(record[key as string]) : null };
  }

  private moveTree(from: string, to: string): void {
    this.copyTree(from, to);
    this.commands.delete_file({ path: from });
  }

  private copyTree(from: string, to: string): void {
    this.mkdirs(to);
    for (const d of [...this.dirs]) if (d.startsWith(`${from}/`)) this.mkdirs(to + d.slice(from.length));
    for (const [f, text] of [...this.files]) if (f.startsWith(`${from}/`)) this.files.set(to + f.slice(from.length), text);
  }

  private async post(handler: string, body: string): Promise<string> {
    const parsed = JSON.parse(body) as { cmd?: string; name?: string; args?: Record<string, unknown> };
    const name = (handler === 'dravo' ? parsed.cmd : parsed.name) ?? '';
    const args = parsed.args ?? {};
    this.calls.push({ handler: handler as Call['handler'], name, args });
    if (this.held.has(name)) {
      await new Promise<void>((go) => {
        const list = this.holds.get(name) ?? [];
        list.push(go);
        this.holds.set(name, list);
      });
    }
    const failure = this.failures.get(name)?.(args);
    if (failure !== undefined) return JSON.stringify({ ok: false, error: failure });
    const table = handler === 'dravo' ? this.commands : this.facilities;
    const answer = table[name];
    if (!answer) return JSON.stringify({ ok: false, error: `Unknown ${handler} call: ${name}` });
    try {
      return JSON.stringify({ ok: true, value: answer(args) ?? null });
    } catch (err) {
      return JSON.stringify({ ok: false, error: String(err) });
    }
  }
}

/** Resolves after pending promise callbacks and answers of the fake have run. */
export async function settle(rounds = 20): Promise<void> {
  for (let i = 0; i < rounds; i++) await Promise.resolve();
  await new Promise((r) => setTimeout(r, 0));
}
