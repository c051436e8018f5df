// The texts of the help panel's four sections.
import { Fragment } from 'react';
import { HELP_LINKS, openHelpLink } from './helpLinks';
import { HELP_SHORTCUTS, MATH_EXAMPLES } from './helpShortcuts';
import { withMod } from './modifier';

const fence = (...lines: string[]) => ['```mermaid', ...lines, '```'].join('\n');

function Code({ children }: { children: string }) {
  return <pre className="help-dropdown__code">{children}</pre>;
}

function Sub({ children }: { children: string }) {
  return <h4 className="help-dropdown__subtitle">{children}</h4>;
}

function Hint({ children }: { children: React.ReactNode }) {
  return <p className="help-dropdown__hint">{children}</p>;
}

function Key({ children }: { children: string }) {
  return <kbd className="help-dropdown__key">{children}</kbd>;
}

function DocLink(props: { url: string; children: string }) {
  return (
    <button type="button" className="help-dropdown__doc-link" onClick={() => void openHelpLink(props.url)}>
      {props.children}
    </button>
  );
}

export function QuickStart() {
  return (
    <>
      <p>Dravo is a what-you-see-is-what-you-get Markdown editor. Here's how to get going:</p>
      <ol className="help-dropdown__steps">
        <li>
          <strong>Open a vault</strong> — a vault is simply a folder of notes. Quick Start on the welcome screen
          creates one for you, or pick any folder you already have.
        </li>
        <li>
          <strong>Create a file</strong> — choose New File from the sidebar's context menu or press the + button.
          Files are saved as <code>.md</code>.
        </li>
        <li>
          <strong>Start typing</strong> — the editor works like a word processor. Type normally and use the toolbar
          to format (bold, italic, headings, lists, etc.).
        </li>
        <li>
          <strong>Keyboard shortcuts</strong> — most formatting has shortcuts (see the Keyboard Shortcuts section
          below).
        </li>
        <li>
          <strong>Source mode</strong> — the <code>{'</>'}</code> button at the far right of the toolbar shows the
          raw Markdown; click it again to return to the visual editor.
        </li>
        <li>
          <strong>Auto-save</strong> — files save automatically while you type; <Key>{withMod('{mod}+S')}</Key>{' '}
          saves at once.
        </li>
      </ol>
    </>
  );
}

export function MathHelp() {
  return (
    <>
      <p>
        You can write beautiful math equations using LaTeX syntax. No need to install anything — it's built in and
        renders instantly.
      </p>
      <Sub>Inline Math (inside a sentence)</Sub>
      <p>
        Wrap your math with single dollar signs: <code>$your math here$</code>
      </p>
      <p>
        <code>The area is $A = \pi r^2$</code> will show the formula right inside your sentence.
      </p>
      <Sub>Block Math (on its own line)</Sub>
      <p>Wrap with double dollar signs on separate lines for a centred, larger equation:</p>
      <Code>{'$$\n\\frac{-b \\pm \\sqrt{b^2 - 4ac}}{2a}\n$$'}</Code>
      <Sub>Common Math Examples</Sub>
      <Hint>Type the code on the left to get the result on the right.</Hint>
      <table className="help-dropdown__table">
        <thead>
          <tr>
            <th>You type</th>
            <th>What it means</th>
          </tr>
        </thead>
        <tbody>
          {MATH_EXAMPLES.map(([source, meaning]) => (
            <tr key={source}>
              <td>
                <code>{source}</code>
              </td>
              <td>{meaning}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <Sub>Matrices</Sub>
      <p>You can create matrices like this:</p>
      <Code>{'$$\n\\begin{pmatrix}\n1 & 2 \\\\\n3 & 4\n\\end{pmatrix}\n$$'}</Code>
      <Hint>
        Use <code>&amp;</code> to separate columns and <code>{'\\\\'}</code> to start a new row. Use{' '}
        <code>pmatrix</code> for round brackets and <code>bmatrix</code> for square brackets.
      </Hint>
      <Sub>Tips</Sub>
      <ul className="help-dropdown__tips">
        <li>
          Use braces to group exponents: <code>x^{'{10}'}</code>, not <code>x^10</code> (which only raises the 1).
        </li>
        <li>
          Add a small space with <code>\,</code> and a bigger one with <code>\quad</code>.
        </li>
        <li>
          Put words inside math with <code>\text{'{ your text }'}</code>.
        </li>
      </ul>
      <DocLink url={HELP_LINKS.katex}>📖 Full list of supported symbols (KaTeX docs) →</DocLink>
    </>
  );
}

export function DiagramHelp() {
  return (
    <>
      <p>
        You can draw diagrams by writing simple text descriptions. Dravo uses Mermaid — just describe what you want
        and the diagram appears automatically.
      </p>
      <Sub>How to Add a Diagram</Sub>
      <p>
        Switch to source mode (<code>{'</>'}</code>) or use the toolbar's diagram button, then write a code block
        whose first line is <code>```mermaid</code>:
      </p>
      <Code>{fence('graph TD', '    A[Start] --> B{Is it working?}', '    B -->|Yes| C[Great!]', '    B -->|No| D[Fix it]', '    D --> B')}</Code>
      <Sub>Flowchart</Sub>
      <p>The most common diagram. Shows steps and decisions in a process.</p>
      <Code>
        {fence(
          'graph TD',
          '    A[Wake up] --> B[Brush teeth]',
          '    B --> C{Hungry?}',
          '    C -->|Yes| D[Eat breakfast]',
          '    C -->|No| E[Make coffee]',
          '    D --> F[Get dressed]',
          '    E --> F',
          '    F --> G((Leave home))',
        )}
      </Code>
      <Hint>
        Direction: <code>TD</code> top to bottom, <code>LR</code> left to right. Shapes: <code>[text]</code>{' '}
        rectangle, <code>{'{text}'}</code> diamond, <code>(text)</code> rounded, <code>((text))</code> circle.
        Arrows: <code>{'-->'}</code> arrow, <code>{'-->|label|'}</code> labelled arrow, <code>---</code> plain line.
      </Hint>
      <Sub>Sequence Diagram</Sub>
      <p>Shows how things communicate over time (e.g. people, systems).</p>
      <Code>
        {fence(
          'sequenceDiagram',
          '    Alice->>Bob: Are you free for lunch?',
          '    Bob-->>Alice: Yes, at noon!',
          '    Alice->>Bob: The usual place?',
          '    Bob-->>Alice: See you there.',
        )}
      </Code>
      <Hint>
        <code>{'->>'}</code> solid arrow, <code>{'-->>'}</code> dashed arrow.
      </Hint>
      <Sub>Pie Chart</Sub>
      <p>A simple pie/donut chart to show proportions.</p>
      <Code>{fence('pie title Favourite Pets', '    "Dogs" : 40', '    "Cats" : 30', '    "Fish" : 15', '    "Birds" : 15')}</Code>
      <Sub>Timeline</Sub>
      <Code>
        {fence('timeline', '    title Project Milestones', '    Jan : Research', '    Mar : Prototype', '    Jun : Beta release', '    Sep : Launch')}
      </Code>
      <Sub>Tips</Sub>
      <ul className="help-dropdown__tips">
        <li>Indentation and spacing matter — keep them consistent.</li>
        <li>
          If a diagram does not render, check the diagram type name on the first line (<code>graph</code>,{' '}
          <code>sequenceDiagram</code>, <code>pie</code>).
        </li>
        <li>You can use the toolbar's diagram button to insert a template.</li>
      </ul>
      <DocLink url={HELP_LINKS.mermaid}>📖 Full Mermaid documentation →</DocLink>
    </>
  );
}

export function ShortcutHelp() {
  return (
    <table className="help-dropdown__table help-dropdown__shortcuts">
      <tbody>
        {HELP_SHORTCUTS.map((row) => (
          <tr key={row.action}>
            <td>{row.action}</td>
            <td>
              {row.keys.map((k, i) => (
                <Fragment key={k}>
                  {i > 0 && ' / '}
                  <Key>{withMod(k)}</Key>
                </Fragment>
              ))}
            </td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}
