// Installed into the running page after probe.js by profile.mjs (as a WebDriver script body): it
// wraps the editor's moving parts to time where a keystroke's time goes inside the page. Each
// wrapper adds its time to the current keystroke's record, opened at keydown.
//
// - state: each plug-in's `apply` (run while the transaction is applied);
// - deco: each plug-in's `decorations` prop (read while the view updates);
// - view: each plug-in view's `update` (after the DOM is updated);
// - emit: the editor's event listeners ('transaction', 'update', 'selectionUpdate', …);
// - docView: ProseMirror's redraw of its tree (the whole `updateStateInner` minus the above);
// - after: the time from the end of the keydown's own handling to the next frame (style, layout,
//   paint, and any timers that ran before it).
if (window.__feelProfile) return true;
const root = () => document.querySelector('.editor__host > .ProseMirror');
let current = null;
const records = [];
const add = (name, t) => {
  if (current) current[name] = (current[name] ?? 0) + t;
};
const time = (name, fn) =>
  function (...args) {
    const t = performance.now();
    try {
      return fn.apply(this, args);
    } finally {
      add(name, performance.now() - t);
    }
  };

document.addEventListener('keydown', (e) => {
  current = { key: e.key, stamp: e.timeStamp };
  records.push(current);
  const rec = current;
  // The key's own handling ends when the task that dispatched it ends.
  setTimeout(() => (rec.task = performance.now() - rec.stamp), 0);
  requestAnimationFrame(() => requestAnimationFrame(() => (rec.frame2 = performance.now() - rec.stamp)));
}, true);

// Reading the layout (it forces style and layout first when they are stale).
const gbcr = Element.prototype.getBoundingClientRect;
Element.prototype.getBoundingClientRect = time('layout reads', gbcr);

let wrappedView = null;
function wrap() {
  const editor = root()?.editor;
  const view = editor?.view;
  if (!view || wrappedView === view) return;
  wrappedView = view;
  for (const plugin of view.state.plugins) {
    const name = plugin.key ?? plugin.spec.key?.key ?? '?';
    const st = plugin.spec.state;
    if (st?.apply && !st.apply.__timed) {
      st.apply = time(`state ${name}`, st.apply);
      st.apply.__timed = true;
    }
    const deco = plugin.props.decorations;
    if (deco && !deco.__timed) {
      plugin.props.decorations = time(`deco ${name}`, deco);
      plugin.props.decorations.__timed = true;
    }
  }
  // Plug-in state fields are bound when the state's configuration is made: wrap them there.
  for (const field of view.state.config?.fields ?? []) {
    if (field.apply && !field.apply.__timed) {
      field.apply = time(`state ${field.name}`, field.apply);
      field.apply.__timed = true;
    }
  }
  for (const plugin of view.state.plugins) {
    const append = plugin.spec.appendTransaction;
    if (append && !append.__timed) {
      plugin.spec.appendTransaction = time(`append ${plugin.key}`, append);
      plugin.spec.appendTransaction.__timed = true;
    }
  }
  for (const pv of view.pluginViews ?? []) {
    if (pv.update && !pv.update.__timed) {
      const idx = view.pluginViews.indexOf(pv);
      const plugin = view.state.plugins.filter((p) => p.spec.view)[idx];
      pv.update = time(`view ${plugin?.key ?? idx}`, pv.update);
      pv.update.__timed = true;
    }
  }
  const callbacks = editor.callbacks ?? {};
  for (const [event, list] of Object.entries(callbacks)) {
    for (let i = 0; i < list.length; i++) {
      if (list[i].__timed) continue;
      const fn = list[i];
      const timed = time(`emit ${event} ${fn.name || i}`, fn);
      timed.__timed = true;
      list[i] = timed;
      // `off` compares functions: keep the original findable.
      timed.__orig = fn;
    }
  }
  const docUpdate = view.docView.constructor.prototype.update;
  if (!docUpdate.__timed) {
    view.docView.constructor.prototype.update = time('docView.update', docUpdate);
    view.docView.constructor.prototype.update.__timed = true;
  }
  const updateState = view.updateState;
  view.updateState = time('updateState', updateState);
  const dispatch = time('dispatch', view.dispatch);
  view.dispatch = function (tr) {
    // Moves of a long note's window, counted apart.
    if (tr.getMeta('dravoWindowing$')) add('window moves', 1);
    return dispatch.call(this, tr);
  };
}

window.__feelProfile = {
  wrap,
  /** Opens a record of its own for what follows (placing the caret, say) until the next key. */
  mark(name) {
    current = { key: name, stamp: performance.now() };
    records.push(current);
  },
  reset() {
    records.length = 0;
    current = null;
  },
  records: () => records.map((r) => Object.fromEntries(Object.entries(r).map(([k, v]) => [k, typeof v === 'number' ? Math.round(v * 10) / 10 : v]))),
  /** Elements inside the editor, and the top-level blocks drawn in full. */
  nodes() {
    const el = root();
    return {
      elements: el.getElementsByTagName('*').length,
      blocks: el.childElementCount,
      boxes: el.querySelectorAll(':scope > .editor-far-block').length,
      // Top-level blocks drawn in full, by tag: how many, and how many elements they hold.
      near: (() => {
        const by = {};
        for (const b of el.children) {
          if (b.classList.contains('editor-far-block')) continue;
          const tag = b.tagName.toLowerCase() + (b.className && typeof b.className === 'string' ? '.' + b.className.split(' ')[0] : '');
          by[tag] ??= [0, 0];
          by[tag][0]++;
          by[tag][1] += b.getElementsByTagName('*').length;
        }
        return by;
      })(),
      textNodes: (() => {
        let n = 0;
        const w = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
        while (w.nextNode()) n++;
        return n;
      })(),
    };
  },
};
return true;
