/** The diagram menu's starting points, in menu order. */
export interface DiagramTemplate {
  label: string;
  code: string;
}

const lines = (...parts: string[]) => parts.join('\n');
const indent = (n: number, ...parts: string[]) => parts.map((p) => ' '.repeat(n) + p);

export const DIAGRAM_TEMPLATES: readonly DiagramTemplate[] = [
  {
    label: 'Flowchart',
    code: lines('graph TD', ...indent(4, 'A[Start] --> B{Decision}', 'B -->|Yes| C[OK]', 'B -->|No| D[Cancel]')),
  },
  {
    label: 'Sequence Diagram',
    code: lines(
      'sequenceDiagram',
      ...indent(4, 'Alice->>Bob: Hello Bob', 'Bob-->>Alice: Hi Alice', 'Alice->>Bob: How are you?', 'Bob-->>Alice: Great!'),
    ),
  },
  {
    label: 'Pie Chart',
    code: lines(
      'pie title Distribution',
      ...indent(4, '"Category A" : 40', '"Category B" : 30', '"Category C" : 20', '"Category D" : 10'),
    ),
  },
  {
    label: 'Gantt Chart',
    code: lines(
      'gantt',
      ...indent(
        4,
        'title Project Schedule',
        'dateFormat YYYY-MM-DD',
        'section Phase 1',
        'Task A :a1, 2025-01-01, 30d',
        'Task B :after a1, 20d',
        'section Phase 2',
        'Task C :2025-02-20, 25d',
      ),
    ),
  },
  {
    label: 'Mind Map',
    code: lines(
      'mindmap',
      ...indent(2, 'root((Main Topic))'),
      ...indent(4, 'Branch A'),
      ...indent(6, 'Leaf 1', 'Leaf 2'),
      ...indent(4, 'Branch B'),
      ...indent(6, 'Leaf 3'),
      ...indent(4, 'Branch C'),
    ),
  },
  {
    label: 'Empty Diagram',
    code: lines('graph TD', ...indent(4, 'A[Step 1] --> B[Step 2]', 'B --> C[Step 3]')),
  },
];
