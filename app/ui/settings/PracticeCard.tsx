// The device's practice profile and whether staff may switch it. Both take
// effect as they are chosen; there is nothing to save.
import { isPracticeArea } from "../../data/practice";
import { usePractice } from "../practice/PracticeProvider";
import { Card } from "../shared/Card";
import { SelectField } from "../shared/fields";
import { PRACTICE_OPTIONS, PRACTICE_SWITCHING_OPTIONS, activePracticeLine } from "./settingsRules";

export function PracticeCard() {
  const { practiceArea, profile, allowPracticeSwitching, setPracticeArea, setAllowPracticeSwitching } =
    usePractice();
  return (
    <section aria-label="Practice profile">
      <Card className="sv-settings-card" noHoverLift>
        <div className="sv-settings-practice">
          <SelectField
            id="sv-settings-practice-area"
            label="Default practice profile"
            value={practiceArea}
            options={PRACTICE_OPTIONS}
            onChange={(event) => {
              if (isPracticeArea(event.target.value)) setPracticeArea(event.target.value);
            }}
          />
          <SelectField
            id="sv-settings-practice-switching"
            label="Multi-practice firm"
            aria-label="Allow end users to switch practice profile"
            value={allowPracticeSwitching ? "true" : "false"}
            options={PRACTICE_SWITCHING_OPTIONS}
            onChange={(event) => setAllowPracticeSwitching(event.target.value === "true")}
          />
        </div>
        <p className="sv-settings-line">{activePracticeLine(profile)}</p>
      </Card>
    </section>
  );
}
