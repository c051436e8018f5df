// What the workspace's actions share about the vault's life: which vault session work belongs
// to, and the renames and deletions in progress. A write must never go to a path that a rename
// or deletion is taking away (it would bring the old file back), and a write that was already
// on its way when a file moved follows it to the new place.
import { separatorOf } from './paths';

/** Whether `path` is `folder` itself or lies below it. */
export function isWithin(path: string, folder: string): boolean {
  return path === folder || path.startsWith(folder + separatorOf(folder));
}

/** `path`, which lies within `from`, at its place within `to`. */
export function rebase(path: string, from: string, to: string): string {
  return to + path.slice(from.length);
}

interface Move {
  from: string;
  /** null: deleted. */
  to: string | null;
}

export class VaultLifecycle {
  /** Bumped each time a vault is opened: work started before belongs to the old one. */
  generation = 0;
  private readonly pending = new Map<Move, Promise<void>>();
  private readonly done: Move[] = [];

  /**
   * Announces that `from` is being renamed to `to` (or deleted, `to` null). The returned
   * function ends it; `succeeded` says whether the file system really changed.
   */
  begin(from: string, to: string | null): (succeeded: boolean) => void {
    const move: Move = { from, to };
    let end = () => {};
    this.pending.set(move, new Promise<void>((resolve) => (end = resolve)));
    return (succeeded) => {
      if (succeeded) this.done.push(move);
      this.pending.delete(move);
      end();
    };
  }

  /**
   * A promise that settles when no rename or deletion covering `path` is in progress any more,
   * or null when none is (callers that find null carry on without waiting).
   */
  whenSettled(path: string): Promise<void> | null {
    const covering = [...this.pending].filter(([m]) => isWithin(path, m.from)).map(([, p]) => p);
    return covering.length === 0 ? null : Promise.all(covering).then(() => {});
  }

  /** Waits until no rename or deletion is in progress anywhere. */
  async allSettled(): Promise<void> {
    while (this.pending.size > 0) await Promise.all(this.pending.values());
  }

  /** A point in the history of moves, for `follow`. */
  mark(): number {
    return this.done.length;
  }

  /** Where the file that was at `path` at `mark` is now; null when it was deleted. */
  follow(path: string, mark: number): string | null {
    let now: string | null = path;
    for (const move of this.done.slice(mark)) {
      if (now === null) break;
      if (isWithin(now, move.from)) now = move.to === null ? null : rebase(now, move.from, move.to);
    }
    return now;
  }
}
